// quellor-cli read: the window's Read of each file, on either row's wording.
#include "app/cli_commands.h"
#include "engine/header_commands.h"

namespace quellor::cli {

int runRead(const Invocation& call, Output& out) {
    const auto wording = call.has("--source") ? SummaryWording::Copy : SummaryWording::Set;
    bool allSucceeded = true;
    for (const std::string& file : call.operands) allSucceeded &= runReadCommand(file, wording, out.windowLog());
    return out.finish(allSucceeded);
}

}  // namespace quellor::cli
