/*
 * Gives access to protobuf fields by name through reflection, with values carried in the
 * FieldValue variant. GrpcData::get widens a field to one of a few value types, the getters of
 * Data convert that further, and GrpcData::set checks a value against the field and narrows it
 * back. Lists and submessages are handed out as pointers into the message rather than copies, so
 * they must not outlive it. The helpers at the end compare and copy messages of any type.
 */
#include "shared_dnc/forms/grpc_data.h"

#include <google/protobuf/util/message_differencer.h>

#include <QStringList>

namespace shared_dnc {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

int ListRef::size() const
{
    // A default reference, with no owner or field, counts as an empty list, so callers can loop
    // over it without a test.
    if (!owner || !field)
        return 0;
    return owner->GetReflection()->FieldSize(*owner, field);
}

gp::Message *ListRef::messageAt(int i) const
{
    // Reflection treats a wrong field type as a fatal usage error, so a list of scalars is
    // answered with null before it is asked. The pointer returned belongs to the owner and allows
    // changes in place.
    if (!owner || !field || field->cpp_type() != FD::CPPTYPE_MESSAGE || i < 0 || i >= size())
        return nullptr;
    return owner->GetReflection()->MutableRepeatedMessage(owner, field, i);
}

namespace {

// Uses the same mapping as GrpcData::get, so that an element of a list prints like a single field
// of its type. The caller must keep i below the list's size.
std::optional<FieldValue> repeatedItem(const gp::Message &m, const FD *f, int i)
{
    const auto *r = m.GetReflection();
    switch (f->cpp_type()) {
    case FD::CPPTYPE_BOOL: return r->GetRepeatedBool(m, f, i);
    case FD::CPPTYPE_INT32: return qint64(r->GetRepeatedInt32(m, f, i));
    case FD::CPPTYPE_INT64: return qint64(r->GetRepeatedInt64(m, f, i));
    case FD::CPPTYPE_UINT32: return quint64(r->GetRepeatedUInt32(m, f, i));
    case FD::CPPTYPE_UINT64: return quint64(r->GetRepeatedUInt64(m, f, i));
    case FD::CPPTYPE_FLOAT: return double(r->GetRepeatedFloat(m, f, i));
    case FD::CPPTYPE_DOUBLE: return r->GetRepeatedDouble(m, f, i);
    case FD::CPPTYPE_STRING:
        // Text and bytes share one C++ type in protobuf; type() is what tells them apart.
        if (f->type() == FD::TYPE_BYTES)
            return QByteArray::fromStdString(r->GetRepeatedString(m, f, i));
        return QString::fromStdString(r->GetRepeatedString(m, f, i));
    case FD::CPPTYPE_ENUM: return EnumValue{r->GetRepeatedEnum(m, f, i)};
    case FD::CPPTYPE_MESSAGE: return &r->GetRepeatedMessage(m, f, i);
    }
    return std::nullopt;
}

}  // namespace

QString toText(const FieldValue &value)
{
    struct Visitor {
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(qint64 n) const { return QString::number(n); }
        QString operator()(quint64 n) const { return QString::number(n); }
        // Uses Qt's default of six significant digits: a float 0.1 widened to double prints as
        // "0.1", and 1234567 as "1.23457e+06".
        QString operator()(double d) const { return QString::number(d); }
        QString operator()(const QString &s) const { return s; }
        QString operator()(const QByteArray &b) const { return QString::fromLatin1(b.toBase64()); }
        QString operator()(const EnumValue &e) const { return e.name(); }
        QString operator()(const gp::Message *m) const { return m ? QString::fromStdString(m->ShortDebugString()) : QString(); }
        QString operator()(const ListRef &l) const
        {
            QStringList items;
            // Each element goes through toText again, giving "[1, 2]", or "[]" for an empty list.
            // size() is 0 without an owner, so the dereference below is not reached with null.
            for (int i = 0; i < l.size(); ++i) {
                if (auto v = repeatedItem(*l.owner, l.field, i))
                    items << toText(*v);
            }
            return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<qint64> Data::getInt(const QString &key) const
{
    const auto v = get(key);
    if (!v)
        return std::nullopt;
    if (const auto *n = std::get_if<qint64>(&*v))
        return *n;
    bool ok = false;
    // Other kinds are converted by way of their text: the string "42" gives 42 and a double 2
    // gives 2. A double 2.5, a bool, or an unsigned value beyond the qint64 range gives nothing.
    const qint64 parsed = toText(*v).toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<QString> Data::getString(const QString &key) const
{
    const auto v = get(key);
    if (!v)
        return std::nullopt;
    return toText(*v);
}

std::optional<bool> Data::getBool(const QString &key) const
{
    const auto v = get(key);
    if (!v)
        return std::nullopt;
    if (const auto *b = std::get_if<bool>(&*v))
        return *b;
    // Text counts as true for exactly "true"; "True" and "1" read as false.
    if (const auto *s = std::get_if<QString>(&*v))
        return *s == QLatin1String("true");
    // A field that exists but holds neither a bool nor text reads as false. No value means that
    // get() found nothing under this key.
    return false;
}

// Looks the key up as the field name in the message's own descriptor and gives null for an unknown
// one, which get, set and clear turn into "nothing" or false.
const FD *GrpcData::field(const QString &key) const
{
    return _message->GetDescriptor()->FindFieldByName(key.toStdString());
}

std::optional<FieldValue> GrpcData::get(const QString &key) const
{
    const FD *f = field(key);
    if (!f)
        return std::nullopt;
    // Must come before the switch, since the single-value getters of reflection may not be used on
    // a repeated field.
    if (f->is_repeated())
        return ListRef{_message, f};
    const gp::Message &m = *_message;
    const auto *r = m.GetReflection();
    switch (f->cpp_type()) {
    case FD::CPPTYPE_BOOL: return r->GetBool(m, f);
    case FD::CPPTYPE_INT32: return qint64(r->GetInt32(m, f));
    case FD::CPPTYPE_INT64: return qint64(r->GetInt64(m, f));
    case FD::CPPTYPE_UINT32: return quint64(r->GetUInt32(m, f));
    case FD::CPPTYPE_UINT64: return quint64(r->GetUInt64(m, f));
    case FD::CPPTYPE_FLOAT: return double(r->GetFloat(m, f));
    case FD::CPPTYPE_DOUBLE: return r->GetDouble(m, f);
    case FD::CPPTYPE_STRING:
        if (f->type() == FD::TYPE_BYTES)
            return QByteArray::fromStdString(r->GetString(m, f));
        return QString::fromStdString(r->GetString(m, f));
    case FD::CPPTYPE_ENUM: return EnumValue{r->GetEnum(m, f)};
    case FD::CPPTYPE_MESSAGE:
        // For an unset submessage reflection returns the default instance, so the pointer is not
        // null and does not show whether the field was set.
        return &r->GetMessage(m, f);
    }
    return std::nullopt;
}

namespace {

std::optional<qint64> asSigned(const FieldValue &v)
{
    if (const auto *n = std::get_if<qint64>(&v))
        return *n;
    // The bits are kept: 2^64-1 becomes -1 here, and the cast back to quint64 in set() restores
    // 2^64-1.
    if (const auto *u = std::get_if<quint64>(&v))
        return qint64(*u);
    // The fraction is cut off toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    if (const auto *d = std::get_if<double>(&v))
        return qint64(*d);
    if (const auto *e = std::get_if<EnumValue>(&v))
        return e->number();
    return std::nullopt;
}

std::optional<double> asReal(const FieldValue &v)
{
    // Tested before asSigned, which would cut 2.5 down to 2.
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (auto n = asSigned(v))
        return double(*n);
    return std::nullopt;
}

}  // namespace

// Returns false when the key is unknown or the value does not suit the field. Each such check
// comes ahead of the write, so a refused value leaves the message as it was.
bool GrpcData::set(const QString &key, std::optional<FieldValue> value)
{
    const FD *f = field(key);
    if (!f)
        return false;
    if (!value)
        return clear(key);
    gp::Message *m = _message;
    const auto *r = m->GetReflection();
    if (f->is_repeated()) {
        const auto *list = std::get_if<ListRef>(&*value);
        // Comparing descriptors by pointer means that the list comes from the same field of the
        // same message type, which SwapFields below relies on.
        if (!list || list->field != f)
            return false;
        // The reference already points at this very list, so there is nothing to copy.
        if (list->owner == m)
            return true;
        // A copy of another message's list of the same field.
        auto copy = deepCopy(*list->owner);
        // SwapFields exchanges both sides. Working on a copy keeps the source list whole, and
        // clearing first means that nothing old is swapped into the copy.
        r->ClearField(m, f);
        copy->GetReflection()->SwapFields(copy.get(), m, {f});
        return true;
    }
    switch (f->cpp_type()) {
    case FD::CPPTYPE_BOOL:
        if (const auto *b = std::get_if<bool>(&*value)) {
            r->SetBool(m, f, *b);
            return true;
        }
        return false;
    case FD::CPPTYPE_INT32:
    case FD::CPPTYPE_INT64:
    case FD::CPPTYPE_UINT32:
    case FD::CPPTYPE_UINT64: {
        // asSigned would accept an enum and yield its number, so enums are turned away explicitly.
        // The branch for real numbers does the same.
        if (std::holds_alternative<EnumValue>(*value))
            return false;
        const auto n = asSigned(*value);
        if (!n)
            return false;
        if (f->cpp_type() == FD::CPPTYPE_INT32)
            r->SetInt32(m, f, static_cast<qint32>(*n));
        else if (f->cpp_type() == FD::CPPTYPE_INT64)
            r->SetInt64(m, f, *n);
        else if (f->cpp_type() == FD::CPPTYPE_UINT32)
            r->SetUInt32(m, f, static_cast<quint32>(*n));
        else
            r->SetUInt64(m, f, static_cast<quint64>(*n));
        return true;
    }
    case FD::CPPTYPE_FLOAT:
    case FD::CPPTYPE_DOUBLE: {
        const auto d = asReal(*value);
        if (!d || std::holds_alternative<EnumValue>(*value))
            return false;
        if (f->cpp_type() == FD::CPPTYPE_FLOAT)
            r->SetFloat(m, f, float(*d));
        else
            r->SetDouble(m, f, *d);
        return true;
    }
    case FD::CPPTYPE_STRING:
        // Text is stored as UTF-8 and a byte array as it is. Either is accepted for both text and
        // bytes fields.
        if (const auto *s = std::get_if<QString>(&*value)) {
            r->SetString(m, f, s->toStdString());
            return true;
        }
        if (const auto *b = std::get_if<QByteArray>(&*value)) {
            r->SetString(m, f, b->toStdString());
            return true;
        }
        return false;
    case FD::CPPTYPE_ENUM:
        if (const auto *e = std::get_if<EnumValue>(&*value)) {
            // A value of another enum type is refused here, because reflection treats it as a
            // fatal usage error.
            if (!e->value || e->value->type() != f->enum_type())
                return false;
            r->SetEnum(m, f, e->value);
            return true;
        }
        if (const auto *n = std::get_if<qint64>(&*value)) {
            // proto3 enumerations are open: a number the definitions lack is kept.
            r->SetEnumValue(m, f, static_cast<int>(*n));
            return true;
        }
        return false;
    case FD::CPPTYPE_MESSAGE:
        if (const auto *sub = std::get_if<const gp::Message *>(&*value)) {
            if (!*sub || (*sub)->GetDescriptor() != f->message_type())
                return false;
            gp::Message *target = r->MutableMessage(m, f);
            // The value may come from get() on this same field and then is the target itself, in
            // which case it is already in place.
            if (target != *sub)
                target->CopyFrom(**sub);
            return true;
        }
        return false;
    }
    return false;
}

bool GrpcData::clear(const QString &key)
{
    const FD *f = field(key);
    if (!f)
        return false;
    _message->GetReflection()->ClearField(_message, f);
    return true;
}

bool messageEquals(const gp::Message &a, const gp::Message &b)
{
    return gp::util::MessageDifferencer::Equals(a, b);
}

// New() creates an object of the message's real type, so this works through the base class. The
// caller owns the copy.
std::unique_ptr<gp::Message> deepCopy(const gp::Message &message)
{
    std::unique_ptr<gp::Message> copy(message.New());
    copy->CopyFrom(message);
    return copy;
}

bool isEmptyMessage(const gp::Message &message)
{
    // Compares with a fresh message of the same type. A field that tracks presence counts as
    // content once it is set, even to its default value.
    std::unique_ptr<gp::Message> empty(message.New());
    return messageEquals(message, *empty);
}

}  // namespace shared_dnc
