#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace Platform {

namespace {
// dlerror() keeps one message per thread, but dlopen/dlerror pairs of different threads may still
// interleave inside some C libraries; keep them together.
std::mutex loaderMutex;
} // namespace

LibraryHandle OpenLibrary(const std::filesystem::path& path, std::string& error)
{
    error.clear();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;

    std::lock_guard<std::mutex> lock(loaderMutex);
    dlerror();
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "cannot load library";
        return {};
    }
    return LibraryHandle(handle, [](void* h) { dlclose(h); });
}

void* FindSymbol(const LibraryHandle& library, const char* name)
{
    if (!library || name == nullptr)
        return nullptr;
    return dlsym(library.get(), name);
}

} // namespace Platform
