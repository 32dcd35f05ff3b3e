// Arbitrary bytes in arbitrary chunks: the decoder never crashes or hangs,
// keeps its buffer bounded, gives only key pairs that a PC keyboard gives,
// and gives the same keys however the bytes are cut into chunks.
//
// Input: one byte choosing the terminal family, then chunks, each a header
// byte (low 4 bits: length - 1; 0x10: the Esc wait runs out after it; 0x20:
// a cursor report is expected; 0xC0 both set: everything is discarded)
// followed by its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "key_decoder_pc_keys.h"
#include "runtime/terminal/key_decoder.h"

using archours::KeyDecoder;
using archours::KeyPair;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void take_all(KeyDecoder& d, std::vector<KeyPair>& keys) {
    while (d.has_key()) {
        const KeyPair k = d.take_key();
        check(archours::testing::is_pc_key(k));
        check(!(k.character == 0 && k.scan == 0));  // Ctrl-Break comes from a signal only
        keys.push_back(k);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto profiles = archours::terminal_profiles();
    const archours::TerminalProfile& family = profiles[data[0] % profiles.size()];
    struct Chunk {
        std::string bytes;
        std::uint8_t flags;
    };
    std::vector<Chunk> chunks;
    for (std::size_t i = 1; i < size;) {
        const std::uint8_t header = data[i++];
        const std::size_t length = (header & 0x0F) + 1u;
        Chunk c{std::string(), header};
        for (std::size_t k = 0; k < length && i < size; ++k) c.bytes += static_cast<char>(data[i++]);
        chunks.push_back(c);
    }

    // With the waits, reports and discards the chunks ask for.
    {
        KeyDecoder d(family);
        std::vector<KeyPair> keys;
        for (const Chunk& c : chunks) {
            if (c.flags & 0x20) {
                d.expect_cursor_report();
                d.expect_cursor_colour();
            }
            d.feed(c.bytes);
            check(d.pending_bytes() <= KeyDecoder::max_sequence);
            take_all(d, keys);
            if ((c.flags & 0xC0) == 0xC0) {
                d.clear();
                check(!d.pending() && !d.has_key());
            } else if (c.flags & 0x10) {
                d.timeout();
                check(!d.pending());
                take_all(d, keys);
            }
            if (const auto r = d.take_cursor_report()) check(r->row > 0 && r->column > 0);
        }
        d.timeout();
        take_all(d, keys);
        check(!d.pending());
    }

    // The same bytes whole and in the chunks, no wait between: same keys.
    std::string all;
    for (const Chunk& c : chunks) all += c.bytes;
    KeyDecoder whole(family), pieces(family);
    std::vector<KeyPair> a, b;
    whole.feed(all);
    whole.timeout();
    take_all(whole, a);
    for (const Chunk& c : chunks) {
        pieces.feed(c.bytes);
        take_all(pieces, b);
    }
    pieces.timeout();
    take_all(pieces, b);
    check(a == b);
    return 0;
}
