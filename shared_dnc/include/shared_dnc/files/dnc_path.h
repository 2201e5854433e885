#pragma once

// The DNC server's virtual paths ("veltrafs://"), the only place where
// their grammar is read. Three kinds, told apart by prefix:
//   veltrafs://config/<server path with "/">
//   veltrafs://machine-src.<36-character machine id>/<path in its source folder>
//   veltrafs://machine-rmt.<36-character machine id>/<path on the machine>
// A base name may carry a tag: "TAG:NAME", exactly one ':' that is not last.
//
// Paths come from the server and travel back to it, so they are parsed,
// never trusted: a "." or ".." segment, a backslash, a control character or
// a name longer than 255 characters makes the path invalid, so that nothing
// built from it can name a place outside the folder it claims.

#include "explorer/explorer_model.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace shared_dnc {

struct DncPathScheme {
    QString prefix;
    QString kind;
    qsizetype schemeLength() const { return prefix.size(); }

    static const DncPathScheme &config();
    static const DncPathScheme &machineSrc();
    static const DncPathScheme &machineRmt();
};

struct StringToDncPath {
    static bool isMachineSrc(const QString &path);
    static bool isMachineRmt(const QString &path);
};

// Raised for a text of no kind and for a path with a forbidden segment;
// the message is "invalid fs type " followed by the path.
class InvalidDncPath : public std::invalid_argument {
public:
    explicit InvalidDncPath(const QString &path);
};

constexpr int machineIdLength = 36;
constexpr int maxSegmentLength = 255;

const DncPathScheme *vpScheme(const QString &path);
// Throws InvalidDncPath, or std::out_of_range for a machine id shorter
// than 36 characters.
std::vector<explorer::PathItem> vpToItems(const QString &path);
QString vpGetName(const QString &path);
std::optional<QString> vpGetTag(const QString &path);
QString vpPretty(const QString &path);

class DncPathParser final : public explorer::PathParser {
public:
    std::vector<explorer::PathItem> toItems(const QString &path) const override { return vpToItems(path); }
    QString getName(const QString &path) const override { return vpGetName(path); }
    std::optional<QString> getTag(const QString &path) const override { return vpGetTag(path); }
};

}  // namespace shared_dnc
