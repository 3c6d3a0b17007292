// Rescue without a donor: a header built from the target's data alone, written at its
// start, and the repair planned over it, in one change under one undo record.
#ifndef QUELLOR_ENGINE_RESCUE_RESCUE_FROM_DATA_H
#define QUELLOR_ENGINE_RESCUE_RESCUE_FROM_DATA_H

#include <string>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/donor/header_from_data.h"
#include "engine/files/file_api.h"
#include "engine/undo/undo_store.h"

namespace quellor::rescue {

// Logs "Rescuing ... from its data alone", then, with the target held from its first
// read to the last flush:
// - a target whose own header fits its data is repaired alone, as rescue does;
// - otherwise what the data says of each stream and of the frame rate, and either the
//   header's write and, once it and the repair over it are on the medium (one change,
//   with a record in `undo`: none when it is null; where one is asked for and cannot be
//   kept, nothing is written), the repair's lines; or why the data does not say
//   enough, changing nothing;
// and ends with the whole file read again: its problems and verdict. Returns true when
// the target is healthy at the end.
bool runRescueFromData(const std::string& target, const donor::DataHeaderOptions& header, const UndoStore* undo,
                       ActivityLog& log, const avi::ReadOptions& options = {},
                       FileApi& files = systemFileApi());

}  // namespace quellor::rescue

#endif
