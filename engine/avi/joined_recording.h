// A second recording joined after the first in one file: whether its header describes
// the first's streams, so that its data can continue them, or other streams.
#ifndef QUELLOR_ENGINE_AVI_JOINED_RECORDING_H
#define QUELLOR_ENGINE_AVI_JOINED_RECORDING_H

#include <cstdint>
#include <optional>

#include "engine/avi/avi_model.h"
#include "engine/avi/byte_source.h"

namespace quellor::avi {

// The recording whose RIFF 'AVI ' stands at offset (past the start), held against the
// first's header (`first`, already read): nullopt where no header of its own stands
// there (no hdrl, avih or stream header), which makes it no recording but a segment.
// Reads its header only. setAside: it stands in a JUNK chunk, its "RIFF" renamed.
std::optional<JoinedRecording> examineJoinedRecording(ByteSource& source, const AviFile& first, std::uint64_t offset,
                                                      bool setAside = false);

// Whether the 12 bytes of a chunk header and its first four are a JUNK chunk that holds
// a recording set aside ("JUNK", size, "AVI ", "LIST").
bool holdsSetAsideRecording(const std::uint8_t* bytes16);

}  // namespace quellor::avi

#endif
