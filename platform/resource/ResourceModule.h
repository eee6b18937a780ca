#pragma once

// What a module that supplies user-visible texts and icons exports. Two modules are
// asked, in this order: the resource module "resdata.so" in the program folder, and
// the program itself. Both export the same two C functions:
//
//   extern "C" const char* ZoResString(unsigned id);
//       The text of string `id`, NUL-terminated, in the application's text encoding;
//       null when this module has no string of that id. An empty text is a string that
//       exists. The text stays valid while the module is loaded.
//
//   extern "C" const unsigned char* ZoResIcon(unsigned id, unsigned* size);
//       The icon `id` as the bytes of a PNG file, with their count in `*size`; null
//       when this module has no icon of that id. The bytes stay valid while the module
//       is loaded.
//
//   extern "C" const ZoResMenuItem* ZoResMenu(unsigned id, unsigned* count);
//       The menu `id` as `*count` items in order (a command id and its text; command
//       0 is a separator); null when this module has no menu of that id. The items
//       stay valid while the module is loaded.
//
// Any function may be missing; the module then has no texts or no icons. Both must
// be safe to call from any thread.
//
// The program can only be asked when its own symbols are visible to the dynamic
// loader: link the executable with ENABLE_EXPORTS (-rdynamic). Only the executable's
// own definitions count, not those of the libraries it was linked with.

namespace zo {

using ResStringFunction = const char* (*)(unsigned id);
using ResIconFunction = const unsigned char* (*)(unsigned id, unsigned* size);

// One item of a menu resource.
struct ZoResMenuItem {
    unsigned command;  // the WM_COMMAND id it sends; 0 for a separator
    const char* text;
};
using ResMenuFunction = const ZoResMenuItem* (*)(unsigned id, unsigned* count);

inline constexpr const char* kResStringSymbol = "ZoResString";
inline constexpr const char* kResIconSymbol = "ZoResIcon";
inline constexpr const char* kResMenuSymbol = "ZoResMenu";

// The file name of the resource module in the program folder.
inline constexpr const char* kResourceModuleFileName = "resdata.so";

}  // namespace zo
