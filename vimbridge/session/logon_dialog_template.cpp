// The logon dialog's template, kept in the module's resource section where the dialog
// service finds it by name ("LOGON"); it is data, not an export.
#include "dialogs.h"
#include "vim.h"

namespace {

constexpr uint32_t logonDialogStyle = DIALOG_STYLE_POPUP | DIALOG_STYLE_VISIBLE | DIALOG_STYLE_CAPTION |
                                      DIALOG_STYLE_SIZING_FRAME | DIALOG_STYLE_MODAL_FRAME |
                                      DIALOG_STYLE_SYSTEM_MODAL;

[[gnu::used, gnu::section(DIALOG_RESOURCE_SECTION)]] const DialogTemplate resources[] = {
    {
        DIALOG_TEMPLATE_MAGIC,
        VIM_LOGON_DIALOG,
        "Quorl Ostrelle Login",
        135, 103, 149, 63,
        logonDialogStyle,
        6,
        {
            {DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, 12, 7, 20, 8, DIALOG_ITEM_LEFT, "Name:"},
            {DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, 12, 23, 34, 8, DIALOG_ITEM_LEFT, "Password:"},
            {DIALOG_ITEM_EDIT, VIM_LOGON_NAME_ITEM, 60, 5, 74, 12, 0, ""},
            {DIALOG_ITEM_EDIT, VIM_LOGON_PASSWORD_ITEM, 60, 21, 74, 12, DIALOG_ITEM_PASSWORD, ""},
            {DIALOG_ITEM_BUTTON, IDOK, 22, 42, 36, 16, DIALOG_ITEM_DEFAULT_BUTTON, "Login"},
            {DIALOG_ITEM_BUTTON, IDCANCEL, 90, 42, 36, 16, 0, "Cancel"},
        },
    },
};

}  // namespace
