// placeholder: the runtime layer's error family
#include "vos.h"
namespace vos {
[[noreturn]] void raise_error(int code, std::string_view message) {
    throw Error(code < 1 ? 1 : code, std::string(message.substr(0, kMaxErrorMessage)));
}
}
