/*
 * Records shell requests instead of launching anything, and answers with a scripted result or one
 * based on whether the file exists. One mutex guards both the list and the script.
 */
#include "platform/shell.h"

#include <unistd.h>

#include <mutex>

namespace {

struct Shell {
    std::mutex lock;
    std::vector<platform::ShellRequest> requests;
    std::optional<INT> result;
};

Shell& shell()
{
    static Shell instance;
    return instance;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show)
{
    std::lock_guard guard(shell().lock);
    shell().requests.push_back({verb ? verb : "", file ? file : "", parameters ? parameters : "",
                                folder ? folder : "", show});
    // A script overrides the file check. Callers of ShellExecute take values above 32 as success,
    // hence 33.
    const INT result = shell().result.value_or(file && ::access(file, F_OK) == 0 ? 33 : SE_ERR_FNF);
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}

namespace platform {

std::vector<ShellRequest> shellRequests()
{
    std::lock_guard guard(shell().lock);
    return shell().requests;
}

void clearShellRequests()
{
    std::lock_guard guard(shell().lock);
    shell().requests.clear();
}

void scriptShellResult(std::optional<INT> result)
{
    std::lock_guard guard(shell().lock);
    shell().result = result;
}

}  // namespace platform
