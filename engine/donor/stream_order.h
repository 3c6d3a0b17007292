// A donor's header with its stream lists put in the order of the target's data, for a
// donor whose streams are the target's numbered otherwise (writers number streams as
// they start: a recording whose audio started first has it as stream 0).
#ifndef QUELLOR_ENGINE_DONOR_STREAM_ORDER_H
#define QUELLOR_ENGINE_DONOR_STREAM_ORDER_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/byte_source.h"

namespace quellor::donor {

// `header` is the donor's bytes from its start to the end of its hdrl at least (four
// bytes past its header length, which stops short of hdrl's last bytes), `donor` its header as
// avi::readAviHeader reads it, `order` the donor's stream for each of the target's (as
// FitResult::streamOrder gives it). Returns the same bytes with the strl lists laid out
// in that order, each indx naming its stream's new number; nothing else moves. None
// where the strl lists do not stand one after the other inside the bytes given, or the
// order is not one of the donor's streams each once.
std::optional<std::vector<std::uint8_t>> reorderStreams(std::span<const std::uint8_t> header, const avi::AviFile& donor,
                                                        std::span<const std::size_t> order);

// The header a copy writes from `donor` (its bytes) where its streams stand in another
// order than the target's data: its bytes up to the end of hdrl, the strl lists in
// `order`. None where reorderStreams gives none or the donor cannot be read.
std::optional<std::vector<std::uint8_t>> reorderedHeader(avi::ByteSource& donor, std::span<const std::size_t> order);

}  // namespace quellor::donor

#endif
