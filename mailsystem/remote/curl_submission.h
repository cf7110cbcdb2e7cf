// Submission (smtp_submission.h) with libcurl.
#pragma once

#include "smtp_submission.h"

namespace simplemapi {

// Sends the message in fd to submission's server.
void submitWithCurl(const Submission& submission, int fd);

}  // namespace simplemapi
