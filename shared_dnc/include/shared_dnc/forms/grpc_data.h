#pragma once

// Reading and writing the fields of a server message by their names, as the
// configuration forms do: the field table comes from the message's own
// descriptor, so a form names a field ("autoSend", "offsets") instead of
// calling a generated accessor. Everything works on the live message the
// caller owns: a GrpcData keeps a reference, never a copy.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace shared_dnc {

// One value of an enumeration field.
struct EnumValue {
    const google::protobuf::EnumValueDescriptor *value = nullptr;
    int number() const { return value ? value->number() : 0; }
    QString name() const { return value ? QString::fromStdString(value->name()) : QString(); }
    bool operator==(const EnumValue &other) const { return value == other.value; }
};

// The live list of a repeated field: what it answers follows the message.
struct ListRef {
    google::protobuf::Message *owner = nullptr;
    const google::protobuf::FieldDescriptor *field = nullptr;
    int size() const;
    // Null when the list does not hold messages or i is out of range.
    google::protobuf::Message *messageAt(int i) const;
    bool operator==(const ListRef &other) const { return owner == other.owner && field == other.field; }
};

// A field value. Signed integers of both widths are qint64, unsigned ones
// quint64, floats double. A sub-message is read as the message set (or its
// type's default instance when unset, so that reading never sets it) and
// written as a copy of the given one.
using FieldValue = std::variant<bool, qint64, quint64, double, QString, QByteArray, EnumValue,
                                const google::protobuf::Message *, ListRef>;

// The text form of a value: "true"/"false", decimal numbers, the text itself,
// an enumeration value's name, a message's one-line dump, a list in brackets.
QString toText(const FieldValue &value);

// A keyed reader. Missing keys give no value.
class Data {
public:
    virtual ~Data() = default;
    virtual std::optional<FieldValue> get(const QString &key) const = 0;

    // An integer as it is; anything else through its text form, none when
    // that is not an integer.
    std::optional<qint64> getInt(const QString &key) const;
    // The text form; an enumeration value gives its name.
    std::optional<QString> getString(const QString &key) const;
    // A boolean as it is; the text "true" (exactly) is true; anything else false.
    std::optional<bool> getBool(const QString &key) const;
};

class GrpcData final : public Data {
public:
    explicit GrpcData(google::protobuf::Message &message) : _message(&message) {}

    google::protobuf::Message &message() const { return *_message; }
    // Null for a name the message does not have.
    const google::protobuf::FieldDescriptor *field(const QString &key) const;

    // Unset single fields read as their default; a repeated field reads as its
    // live list; a member of a one-of that is not the one set reads as default.
    std::optional<FieldValue> get(const QString &key) const override;
    // False, and nothing changed, for an unknown key or a value the field
    // cannot hold. No value clears the field. Setting a member of a one-of
    // clears the member that was set before.
    bool set(const QString &key, std::optional<FieldValue> value);
    bool clear(const QString &key);

private:
    google::protobuf::Message *_message;
};

// Message helpers of the forms and the configuration service.
bool messageEquals(const google::protobuf::Message &a, const google::protobuf::Message &b);
std::unique_ptr<google::protobuf::Message> deepCopy(const google::protobuf::Message &message);
// Equal to a new, empty message of its type.
bool isEmptyMessage(const google::protobuf::Message &message);

}  // namespace shared_dnc
