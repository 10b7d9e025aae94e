// Stored records of image, sound and video objects and of placed sounds, in every document layout
// their readers distinguish. Byte 0 picks the record, byte 1 the document version.
#include <cstddef>
#include <cstdint>

#include "model/binstream.h"
#include "model/image.h"
#include "model/library.h"
#include "model/sound.h"
#include "model/video.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kVersions[][2] = {{1, 0}, {1, 60}, {1, 61}, {2, 1}, {2, 2},
                                           {2, 3}, {2, 4}, {2, 90}, {3, 0}, {3, 2}};
    if (size < 2 || size > (1u << 18)) return 0;
    const auto& version = kVersions[data[1] % (sizeof kVersions / sizeof kVersions[0])];
    kepLibrary library;
    iBinStream in(&library, 0);
    in.SetVersion(version[0], version[1]);
    in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
    try {
        switch (data[0] % 4) {
        case 0: {
            kepImage image;
            image.Read(in);
            image.GetBitmap(true);
            break;
        }
        case 1: {
            kepSound sound;
            sound.Read(in);
            break;
        }
        case 2: {
            kepVideo video;
            video.Read(in);
            break;
        }
        default: {
            kepSoundInstance placed;
            placed.Read(in);
            placed.info.PrepareEnvelope();
            break;
        }
        }
    } catch (const DamagedDataError&) {
        in.DiscardCreatedObjects();
    }
    return 0;
}
