// The resources a program registered with EmbeddedResource.
#ifndef QUELLOR_VCL_RESOURCES_H
#define QUELLOR_VCL_RESOURCES_H

#include <cstdint>
#include <vector>

#include <vcl.h>

namespace vcl {

// The bytes registered under `name`, or null.
const std::vector<std::uint8_t>* FindEmbeddedResource(const String& name);

}  // namespace vcl

#endif
