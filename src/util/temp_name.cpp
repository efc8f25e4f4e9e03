#include "util/temp_name.h"

#include "platform/system/services.h"

namespace korax::util {

std::string MakeTempName(std::string_view directory) {
    platform::DosServices& dos = platform::Dos();
    std::string where(directory);
    if (where.empty()) {
        where = dos.Environment("TEMP").value_or("");
    }
    std::string name;
    platform::FileHandle handle = -1;
    if (dos.CreateUniqueFile(where, name, handle) != 0) {
        return {};
    }
    if (dos.CloseFile(handle) != 0 || dos.DeleteFile(name) != 0) {
        return {};
    }
    return name;
}

}  // namespace korax::util
