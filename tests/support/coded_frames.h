// Frames as encoders code them, built here for the frames' tests: a baseline JPEG (its
// tables, frame header, one scan with restart markers, end of image), and an AVI whose
// video frames are such JPEGs, so that the frame check reads them as a writer's.
#ifndef QUELLOR_TESTS_SUPPORT_CODED_FRAMES_H
#define QUELLOR_TESTS_SUPPORT_CODED_FRAMES_H

#include <cstddef>

#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

namespace quellor::test {

// A JPEG of about codedBytes of entropy-coded data, different for each seed.
Bytes jpegFrame(std::size_t codedBytes, unsigned seed = 1);

// The built file's video payloads (stream 0) made JPEG frames, each padded with zeros
// after its end of image to its chunk's size.
Bytes withJpegFrames(const BuiltAvi& built);

// The 4 KiB sector (aligned to the file's start) a little way into a chunk's payload,
// zeroed: damage inside that frame.
void zeroSectorIn(Bytes& bytes, std::uint64_t chunkOffset);

}  // namespace quellor::test

#endif
