// The header engine: leading blocks, their summary, the file probe and the commands.
#ifndef QUELLOR_ENGINE_HEADER_ENGINE_H
#define QUELLOR_ENGINE_HEADER_ENGINE_H

#include "engine/ActivityLog.h"
#include "engine/FileProbe.h"
#include "engine/HeaderCommands.h"
#include "engine/LeadingBlock.h"

#endif
