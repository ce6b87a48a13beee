// Feeds arbitrary bytes to the server's reading of transport datagrams. Besides the sanitizers it
// checks that the answer depends only on the commands read so far: bytes after a command that
// asks for an acknowledgement cannot take the answer back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "server/DatagramScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (!Server::WantsAcknowledgement(bytes)) {
        return 0;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.insert(longer.end(), {0xff, 0x00, 0x86});
    if (!Server::WantsAcknowledgement(longer)) {
        std::fprintf(stderr, "trailing bytes changed the answer\n");
        std::abort();
    }
    return 0;
}
