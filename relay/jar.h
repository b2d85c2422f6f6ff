// The Class-Path of a jar's manifest, which the JVM adds to the class path: read from the jar's
// zip directory by this judge itself, bounded, as a jar is the strategy's and not to be believed.
#pragma once

#include <string>
#include <vector>

// The entries of the Class-Path attribute in the main section of the manifest of the jar at path
// (URLs relative to the jar's folder, %-escapes decoded), in entries; false, with why, where the
// jar's manifest cannot be read (no manifest, or none with a Class-Path, is true with none).
bool manifestClassPath(const std::string &path, std::vector<std::string> &entries,
                       std::string &why);
