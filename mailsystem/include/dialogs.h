/* Dialog services of the workstation: dialog templates kept as resources of a module,
 * dialog windows with their items' texts, and a runner that shows a dialog on a terminal
 * and drives its dialog procedure.
 *
 * A module keeps its dialog templates in the ELF section DIALOG_RESOURCE_SECTION as an
 * array of DialogTemplate records; the service finds them the way a loader finds a
 * module's resources, from the module's file, so templates are data and no export.
 */
#ifndef OSTRELLE_DIALOGS_H
#define OSTRELLE_DIALOGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DIALOGS_EXPORT __attribute__((visibility("default")))
#else
#define DIALOGS_EXPORT
#endif

/* A dialog window, handed to the dialog procedure with every message. */
#ifndef OSTRELLE_DIALOG_WINDOW
#define OSTRELLE_DIALOG_WINDOW
typedef struct DialogWindowRecord* DialogWindow;
#endif

/* Messages a dialog procedure receives. */
#define WM_INITDIALOG 0x0110u  /* before the dialog is shown; parameters 0 */
#define WM_COMMAND 0x0111u     /* a button was pressed; wParam is its identifier */

/* Identifiers of the two standard buttons. */
#define IDOK 1
#define IDCANCEL 2

/* A dialog procedure: returns non-zero when it handled the message. */
typedef uint16_t (*DialogProcedure)(DialogWindow window, uint32_t message, uint16_t wParam,
                                    uint32_t lParam);

/* ---- Templates --------------------------------------------------------------------- */

#define DIALOG_RESOURCE_SECTION "ostrelle_resources"
#define DIALOG_TEMPLATE_MAGIC "OSTDLG1"  /* 7 characters and the terminator */
#define DIALOG_NAME_SIZE 16
#define DIALOG_TEXT_SIZE 64
#define DIALOG_MAX_ITEMS 12

/* Item kinds. */
#define DIALOG_ITEM_STATIC 1u
#define DIALOG_ITEM_EDIT 2u
#define DIALOG_ITEM_BUTTON 3u

/* Dialog styles. */
#define DIALOG_STYLE_POPUP 0x0001u
#define DIALOG_STYLE_VISIBLE 0x0002u
#define DIALOG_STYLE_CAPTION 0x0004u
#define DIALOG_STYLE_SIZING_FRAME 0x0008u
#define DIALOG_STYLE_MODAL_FRAME 0x0010u
#define DIALOG_STYLE_SYSTEM_MODAL 0x0020u

/* Item styles. */
#define DIALOG_ITEM_LEFT 0x0001u            /* static text aligned left */
#define DIALOG_ITEM_PASSWORD 0x0002u        /* edit field whose characters are never shown */
#define DIALOG_ITEM_DEFAULT_BUTTON 0x0004u  /* the button chosen by just pressing Enter */

/* An item without an identifier. */
#define DIALOG_NO_IDENTIFIER (-1)

/* Positions and sizes are in dialog units. Texts are zero-terminated within their arrays. */
typedef struct DialogItemTemplate {
    uint32_t kind;        /* DIALOG_ITEM_STATIC, DIALOG_ITEM_EDIT or DIALOG_ITEM_BUTTON */
    int32_t identifier;   /* DIALOG_NO_IDENTIFIER for labels */
    int16_t x, y, width, height;
    uint32_t style;       /* DIALOG_ITEM_* styles */
    char text[DIALOG_TEXT_SIZE];
} DialogItemTemplate;

typedef struct DialogTemplate {
    char magic[8];                   /* DIALOG_TEMPLATE_MAGIC */
    char name[DIALOG_NAME_SIZE];     /* resource name, such as "LOGON" */
    char caption[DIALOG_TEXT_SIZE];
    int16_t x, y, width, height;
    uint32_t style;                  /* DIALOG_STYLE_* */
    uint32_t itemCount;              /* items used, at most DIALOG_MAX_ITEMS */
    DialogItemTemplate items[DIALOG_MAX_ITEMS];
} DialogTemplate;

/* A loaded module, known by its base address. */
typedef const struct DialogModuleRecord* DialogModule;

/* The module (the executable or a shared library) that holds address, such as one of its
 * functions; null when address lies in no loaded module. */
DIALOGS_EXPORT DialogModule DialogModuleOf(const void* address);

/* Copies the template resourceName of module into *out. Returns 1 when found, 0 when the
 * module, its file or the template cannot be found, or a template is malformed. */
DIALOGS_EXPORT int DialogFindTemplate(DialogModule module, const char* resourceName,
                                      DialogTemplate* out);

/* ---- Dialog windows ---------------------------------------------------------------- */

/* Makes a dialog window from template resourceName of module, whose items start with
 * their template texts; messages sent to it go to procedure. No message is sent yet.
 * Null when the template is not found or memory runs out. */
DIALOGS_EXPORT DialogWindow DialogCreate(DialogModule module, const char* resourceName,
                                         DialogProcedure procedure);
/* Sends a message to the window's procedure and returns its answer. */
DIALOGS_EXPORT uint16_t DialogSendMessage(DialogWindow window, uint32_t message, uint16_t wParam,
                                          uint32_t lParam);
/* 1 when the procedure ended the dialog, its result then stored in *result (may be null). */
DIALOGS_EXPORT int DialogHasEnded(DialogWindow window, int32_t* result);
/* Releases the window; its item texts are wiped first. Null is accepted. */
DIALOGS_EXPORT void DialogDestroy(DialogWindow window);

/* Sets the text of item (a null text empties it). Returns 1, or 0 when there is no such
 * item or memory runs out. */
DIALOGS_EXPORT int DialogSetItemText(DialogWindow window, int32_t item, const char* text);
/* Copies the text of item into buffer, at most size - 1 characters and a terminator, and
 * returns the number of characters copied. An unknown item gives the empty text. Nothing
 * is written when buffer is null or size is 0. */
DIALOGS_EXPORT uint32_t DialogGetItemText(DialogWindow window, int32_t item, char* buffer,
                                          uint32_t size);
/* Ends the dialog with result; the runner returns it once the current message is done.
 * Returns 0 for a null window. */
DIALOGS_EXPORT int DialogEnd(DialogWindow window, int32_t result);

/* ---- Running a dialog on a terminal ------------------------------------------------ */

/* Shows dialog resourceName of module on the process's terminal and drives procedure:
 * WM_INITDIALOG first, then a WM_COMMAND for each button the user chooses, until the
 * procedure ends the dialog. Edit fields are asked for one by one beside their labels,
 * an empty answer keeping the text shown; a password field shows nothing of what it
 * holds and turns off the terminal's echo. The end of input chooses IDCANCEL. Returns
 * the result given to DialogEnd, or -1 when there is no terminal, no such template, or
 * the input ends before the procedure ends the dialog. */
DIALOGS_EXPORT int32_t DialogRun(DialogModule module, const char* resourceName,
                                 DialogProcedure procedure);
/* The same on the given descriptors, for tools and tests. Echo is turned off for a
 * password field only when input is a terminal. */
DIALOGS_EXPORT int32_t DialogRunOn(DialogModule module, const char* resourceName,
                                   DialogProcedure procedure, int input, int output);

#ifdef __cplusplus
}
#endif

#endif
