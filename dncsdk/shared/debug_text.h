#pragma once

#include <string>

#include <google/protobuf/message.h>

namespace dncsdk {

// The text form of a message for logs and diagnostics: the fields that are
// set, with every secret field (`pass`, `sshPassword`, `sshKey`, `key`, at
// any depth) shown as "***" when set. Never log a message any other way.
std::string debugText(const google::protobuf::Message &message);

} // namespace dncsdk
