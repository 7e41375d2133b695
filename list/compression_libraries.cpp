// SPDX-License-Identifier: MIT
#include "list/compression_libraries.hpp"

#include "files/paths.hpp"

#include <dlfcn.h>

namespace tarvolen {

// Turns each decompression library into a table of function pointers on demand. An accessor calls
// load() once, whose callback expands the header's function list into one resolve() per entry, and
// only a complete table is handed out. The reason functions put a failed load into words for the
// user.
const LibraryName archive_library_name{TARVOLEN_ARCHIVE_SONAME, TARVOLEN_ARCHIVE_PACKAGE};
const LibraryName inflate_library_name{TARVOLEN_INFLATE_SONAME, TARVOLEN_INFLATE_PACKAGE};

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(::dlsym(handle, name));
    return function != nullptr;
}

// The library's functions, or nullptr; a library that lacks one is let go again.
template <typename Library, typename Resolve>
const Library* load(const LibraryName& name, Resolve resolve_all) {
    // RTLD_NOW makes a library with unresolvable functions fail here instead of at a later call;
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
    void* const handle = ::dlopen(name.soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    // One table per library type, static because callers keep its address. On success the handle
    // stays open, since closing it could unmap the functions.
    static Library library;
    if (resolve_all(handle, library)) return &library;
    ::dlclose(handle);
    return nullptr;
}

}  // namespace

// resolve() stands left of &&, so the remaining functions are still looked up after one is
// missing, and complete stays false.
#define TARVOLEN_RESOLVE(name) complete = resolve(handle, #name, library.name) && complete;

const ArchiveLibrary* archive_library() {
    // The static's initialiser runs once even when threads race here, and a nullptr result is kept
    // as well.
    static const ArchiveLibrary* const loaded =
        load<ArchiveLibrary>(archive_library_name, [](void* handle, ArchiveLibrary& library) {
            bool complete = true;
            TARVOLEN_ARCHIVE_FUNCTIONS(TARVOLEN_RESOLVE)
            return complete;
        });
    return loaded;
}

const InflateLibrary* inflate_library() {
    static const InflateLibrary* const loaded =
        load<InflateLibrary>(inflate_library_name, [](void* handle, InflateLibrary& library) {
            bool complete = true;
            TARVOLEN_INFLATE_FUNCTIONS(TARVOLEN_RESOLVE)
            return complete;
        });
    return loaded;
}

#undef TARVOLEN_RESOLVE

std::u16string missing_library_reason(const LibraryName& library) {
    std::u16string reason = u"无法加载解压缩所需的库 " + utf16_text(library.soname);
    if (*library.package != '\0') reason += u"，请安装软件包 " + utf16_text(library.package);
    return reason;
}

std::u16string missing_library_reason_english(const LibraryName& library) {
    std::u16string reason = u"cannot load the decompression library " + utf16_text(library.soname);
    if (*library.package != '\0') reason += u"; install the package " + utf16_text(library.package);
    return reason;
}

}  // namespace tarvolen
