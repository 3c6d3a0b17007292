// Test seams of vcl: what a test puts in the place of a user.
#ifndef QUELLOR_VCL_TESTING_H
#define QUELLOR_VCL_TESTING_H

#include <functional>

#include <vcl.h>

namespace vcl::testing {

// Answers a chooser in place of the user: returns true and sets fileName for a
// confirmed file, false for a cancel.
using OpenDialogAnswer = std::function<bool(const TOpenDialog& dialog, String& fileName)>;

// Replaces the user's answer for every chooser until reset with an empty function.
void SetOpenDialogAnswer(OpenDialogAnswer answer);

// The same for the folder chooser: gets the caption and the starting folder.
using SelectDirectoryAnswer = std::function<bool(const String& caption, String& directory)>;
void SetSelectDirectoryAnswer(SelectDirectoryAnswer answer);

}  // namespace vcl::testing

#endif
