/*
 * Masks secrets on a private copy of the message through protobuf reflection, so the caller's
 * message keeps its real values.
 */
#include "dncsdk/shared/debug_text.h"

#include <memory>
#include <set>

#include <google/protobuf/descriptor.h>

namespace dncsdk {

namespace {
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

void _redact(Message &m) {
    static const std::set<std::string> secret = {"pass", "sshPassword", "sshKey", "key"};
    const auto *reflection = m.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(m, &fields);
    for (const auto *f : fields) {
        // CPPTYPE_STRING covers both string and bytes fields; the name must match exactly,
        // including case.
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING && !f->is_repeated() && secret.count(f->name())) {
            reflection->SetString(&m, f, "***");
        } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int i = 0; i < reflection->FieldSize(m, f); ++i) _redact(*reflection->MutableRepeatedMessage(&m, f, i));
            } else {
                // ListFields reported this submessage as present, so MutableMessage edits it in
                // place and adds no empty one to the text.
                _redact(*reflection->MutableMessage(&m, f));
            }
        }
    }
}
} // namespace

std::string debugText(const Message &message) {
    // New creates an empty message of the same concrete type, which CopyFrom requires.
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    _redact(*copy);
    return copy->ShortDebugString();
}

} // namespace dncsdk
