#include "app/TempJpegFile.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

TempJpegFile::TempJpegFile() {
    const std::string folder = SystemTempFolder() + "ZOTMP";
    if (!CreateFolder(folder)) {
        Trace("TempJpegFile: cannot create " + folder);
        return;
    }
    const std::string pattern = folder + "/ZoTJMXXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        Trace("TempJpegFile: cannot reserve a name in " + folder);
        return;
    }
    close(fd);
    reserved_ = name.data();
    jpeg_ = reserved_.substr(0, reserved_.size() - 4) + ".jpg";
}

TempJpegFile::~TempJpegFile() {
    if (!valid())
        return;
    unlink(jpeg_.c_str());
    unlink(reserved_.c_str());
}

}  // namespace zo
