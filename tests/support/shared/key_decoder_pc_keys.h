// The key pairs an enhanced PC keyboard (US layout) can give, written out
// on their own, apart from the decoder's tables, for tests to check against.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "runtime/pc_keyboard.h"

namespace archours::testing {

inline const std::set<std::pair<int, int>>& pc_key_pairs() {
    static const std::set<std::pair<int, int>> keys = [] {
        std::set<std::pair<int, int>> k;
        // Alt with the keypad digits: any code with scan code 0.
        for (int c = 1; c <= 255; ++c) k.insert({c, 0});
        // The main keys, plain and shifted, each row from its first scan code.
        const auto row = [&k](std::string_view plain, std::string_view shifted, int first) {
            for (std::size_t i = 0; i < plain.size(); ++i) {
                k.insert({static_cast<unsigned char>(plain[i]), first + static_cast<int>(i)});
                k.insert({static_cast<unsigned char>(shifted[i]), first + static_cast<int>(i)});
            }
        };
        row("1234567890-=", "!@#$%^&*()_+", 0x02);
        row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
        row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
        row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
        k.insert({' ', 0x39});
        // Ctrl with the letters.
        const std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
        const int letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                                    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
        for (std::size_t i = 0; i < letters.size(); ++i) k.insert({letters[i] - 'a' + 1, letter_scans[i]});
        // Keys with control codes of their own, and Ctrl with the others.
        for (auto p : {std::pair{8, 0x0E}, {9, 0x0F}, {13, 0x1C}, {10, 0x1C}, {27, 0x01}, {127, 0x0E}, {27, 0x1A},
                       {28, 0x2B}, {29, 0x1B}, {30, 0x07}, {31, 0x0C}, {0, 0x03}}) {
            k.insert(p);
        }
        // The keypad with Num Lock on, its Enter and its slash.
        for (auto p : {std::pair{'0', 0x52}, {'1', 0x4F}, {'2', 0x50}, {'3', 0x51}, {'4', 0x4B}, {'5', 0x4C},
                       {'6', 0x4D}, {'7', 0x47}, {'8', 0x48}, {'9', 0x49}, {'.', 0x53}, {'*', 0x37}, {'-', 0x4A},
                       {'+', 0x4E}, {'/', 0xE0}, {13, 0xE0}, {10, 0xE0}}) {
            k.insert({p.first, p.second});
        }
        // Extended keys with character 0: function keys in all four forms,
        // Shift-Tab, Alt with letters, digits, punctuation and the editing keys.
        for (int s = 0x3B; s <= 0x44; ++s) k.insert({0, s});
        for (int s = 0x54; s <= 0x71; ++s) k.insert({0, s});
        for (int s = 0x85; s <= 0x8C; ++s) k.insert({0, s});
        k.insert({0, 0x0F});
        for (int s : letter_scans) k.insert({0, s});
        for (int s = 0x78; s <= 0x83; ++s) k.insert({0, s});
        for (int s : {0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, 0x0E, 0x1C, 0x01, 0xA5, 0xA6}) {
            k.insert({0, s});
        }
        for (int s : {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3}) k.insert({0, s});
        // The grey cursor keys (0xE0), plain and with Ctrl.
        for (int s : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x73, 0x74, 0x75, 0x76, 0x77, 0x84,
                      0x8D, 0x91, 0x92, 0x93}) {
            k.insert({0xE0, s});
        }
        // Ctrl-Break.
        k.insert({0, 0});
        return k;
    }();
    return keys;
}

inline bool is_pc_key(KeyPair key) { return pc_key_pairs().count({key.character, key.scan}) != 0; }

}  // namespace archours::testing
