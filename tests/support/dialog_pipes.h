// A terminal dialog run on pipes instead of a terminal: what the user types is written
// before the dialog starts, and what it shows is read once it has ended.
#pragma once

#include "dialogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

struct PipedDialog {
    int32_t result = 0;
    std::string shown;
};

inline PipedDialog runDialogOnPipes(DialogModule module, const char* resource, DialogProcedure procedure,
                                    const std::string& typed) {
    int input[2];
    int output[2];
    EXPECT_EQ(pipe(input), 0);
    EXPECT_EQ(pipe(output), 0);
    EXPECT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(input[1]);
    PipedDialog run;
    run.result = DialogRunOn(module, resource, procedure, input[0], output[1]);
    close(input[0]);
    close(output[1]);
    char buffer[512];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) run.shown.append(buffer, got);
    close(output[0]);
    return run;
}
