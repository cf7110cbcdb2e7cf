// Mail of local accounts for addresses outside the post office, handed to the system's
// sendmail program (the MTA's) as "sendmail -i -f FROM -- RECIPIENT...", the message on
// its standard input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace simplemapi {

// Runs program with the message in fd (read from its start). Throws
// Failure(MAPI_E_FAILURE) when it cannot be run or does not exit with 0.
void handToSendmail(const std::filesystem::path& program, const std::string& from,
                    const std::vector<std::string>& recipients, int fd);

}  // namespace simplemapi
