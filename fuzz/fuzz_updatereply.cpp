// Parses arbitrary bytes as an update server's reply. An accepted reply always names the product
// and an https address on the update host; the fields read stay within the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/update/updatecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UpdateReply reply;
    const UpdateReplyStatus status = ParseUpdateReply(bytes, "PLD", "update.example", reply);
    if (status == UpdateReplyStatus::Ok) {
        if (reply.error != "0" || reply.id != "PLD") std::abort();
        if (!IsHttpsUrlOnHost(reply.url, "update.example")) std::abort();
    }
    if (reply.version.size() > size || reply.build.size() > size || reply.url.size() > size) std::abort();
    if (size > UpdateReplyBuffer::kMaxBytes && status != UpdateReplyStatus::TooLarge) std::abort();
    UpdateReplyBuffer buffer;
    if (buffer.Append(data, size) != (size <= UpdateReplyBuffer::kMaxBytes)) std::abort();
    return 0;
}
