// Emscripten 3.1.6's C++ library has C++20 but not std::bit_cast; the
// compiler's builtin is the same operation. Given to every file of the web
// build with -include.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
