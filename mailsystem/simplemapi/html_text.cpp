/*
 * Turns HTML into plain text by letting libxml2 build a tree and walking it once, depth first.
 * htmlText() owns the parsed document, while render() and renderElement() call each other down the
 * tree and append to one output string. Spacing is decided by looking at the end of what is
 * already written, so the helpers for lines, paragraphs, cells and links depend on running in
 * document order. finish() moves the text out and therefore comes last.
 */
#include "html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <string_view>

namespace simplemapi {

namespace {

// Elements whose content a reader does not see.
constexpr std::string_view kHidden[] = {"head", "script", "style", "title", "template", "noscript"};
// Elements that stand on lines of their own, and those of them set off by an empty line.
constexpr std::string_view kBlocks[] = {"address", "article", "aside", "dd", "div", "dl", "dt", "fieldset",
                                        "figure", "footer", "form", "header", "hr", "li", "main", "nav",
                                        "section", "tr"};
constexpr std::string_view kParagraphs[] = {"blockquote", "h1", "h2", "h3", "h4", "h5", "h6",
                                            "ol", "p", "pre", "table", "ul"};

// Reads the name without a null check, so it is for element nodes, which have one. The comparison
// is exact; libxml2's HTML parser gives tag names in lower case, as the tables hold them.
bool isOneOf(const xmlNode* node, const auto& names) {
    std::string_view name = reinterpret_cast<const char*>(node->name);
    for (std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

bool named(const xmlNode* node, std::string_view name) {
    return node->name != nullptr && reinterpret_cast<const char*>(node->name) == name;
}

struct XmlDocRelease {
    void operator()(xmlDoc* document) const noexcept { xmlFreeDoc(document); }
};

struct XmlRelease {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};

class TextRenderer {
public:
    // Output of nothing but blanks becomes the empty string; any other ends in exactly one
    // newline, so "a \n\n" gives "a\n".
    std::string finish() {
        while (!text_.empty() && (text_.back() == '\n' || text_.back() == ' ')) text_.pop_back();
        if (!text_.empty()) text_ += '\n';
        return std::move(text_);
    }

    // Siblings are taken in a loop and children by recursion, so the stack grows with nesting, not
    // with length. A null node, as from a document without a root, renders nothing; comments and
    // other node types are passed over.
    void render(const xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                addText(reinterpret_cast<const char*>(node->content));
            } else if (node->type == XML_ELEMENT_NODE) {
                renderElement(node);
            }
        }
    }

private:
    void renderElement(const xmlNode* node) {
        if (isOneOf(node, kHidden)) return;
        if (named(node, "br")) return lineBreak();
        bool paragraph = isOneOf(node, kParagraphs);
        bool block = paragraph || isOneOf(node, kBlocks);
        bool preformatted = named(node, "pre");
        if (paragraph) endParagraph();
        else if (block) endLine();
        if (named(node, "li")) text_ += "* ";
        if (named(node, "td") || named(node, "th")) separateCell();
        // A counter, not a flag: leaving a pre nested in another must not end the outer one's
        // preformatting.
        preformatted_ += preformatted ? 1 : 0;
        // Marks where the element's own text starts, so that a link's visible text can be compared
        // with its target.
        size_t before = text_.size();
        render(node->children);
        preformatted_ -= preformatted ? 1 : 0;
        if (named(node, "a")) addLinkTarget(node, std::string_view(text_).substr(before));
        if (paragraph) endParagraph();
        else if (block) endLine();
    }

    void addText(const char* content) {
        if (content == nullptr) return;
        for (const char* c = content; *c != '\0'; ++c) {
            bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
            if (preformatted_ > 0) {
                text_ += *c == '\r' ? '\n' : *c;
            } else if (blank) {
                // A run of blanks becomes one space and blanks at the start of a line vanish. The
                // test looks at text_, so this holds across neighbouring nodes too.
                if (!text_.empty() && text_.back() != ' ' && text_.back() != '\n') text_ += ' ';
            } else {
                text_ += *c;
            }
        }
    }

    // Adds its newline even when the line is already ended, unlike endLine(), so two br in a row
    // leave an empty line.
    void lineBreak() {
        while (!text_.empty() && text_.back() == ' ') text_.pop_back();
        text_ += '\n';
    }

    // Ends the line unless it is already ended; no empty lines in a row.
    void endLine() {
        while (!text_.empty() && text_.back() == ' ') text_.pop_back();
        if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    }

    // Ends the line and leaves one empty line after it (none at the very start).
    void endParagraph() {
        endLine();
        if (!text_.empty() && !text_.ends_with("\n\n")) text_ += '\n';
    }

    void separateCell() {
        if (!text_.empty() && text_.back() != '\n' && text_.back() != ' ') text_ += ' ';
    }

    // shown is a view into text_. The comparisons must stay ahead of the first append, which may
    // move the buffer and leave the view dangling.
    void addLinkTarget(const xmlNode* node, std::string_view shown) {
        std::unique_ptr<xmlChar, XmlRelease> target(xmlGetProp(node, reinterpret_cast<const xmlChar*>("href")));
        if (!target) return;
        std::string_view href = reinterpret_cast<const char*>(target.get());
        if (href.empty() || href.starts_with('#') || shown == href) return;
        if (href.starts_with("mailto:") && shown == href.substr(7)) return;
        if (!text_.empty() && text_.back() != ' ' && text_.back() != '\n') text_ += ' ';
        text_ += "<";
        text_ += href;
        text_ += ">";
    }

    std::string text_;
    int preformatted_ = 0;
};

}  // namespace

std::string htmlText(const std::string& html, const char* charset) {
    // libxml2 takes the length as an int, so a longer text is turned away before the cast below
    // could change its size.
    if (html.empty() || html.size() > INT_MAX) return {};
    // A local static is initialised once even when several threads arrive together.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // NONET: nothing is fetched; NOERROR/NOWARNING: libxml2 prints nothing.
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, XmlDocRelease> document(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, charset, options));
    if (!document) return {};
    TextRenderer renderer;
    renderer.render(xmlDocGetRootElement(document.get()));
    return renderer.finish();
}

}  // namespace simplemapi
