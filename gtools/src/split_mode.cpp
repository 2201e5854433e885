/*
 * Maps a stored mode code, with its text where the mode takes one, to a SplitMode. The modes
 * without a text are statics built on first use and handed out by reference, while valueOf returns
 * by value.
 */
#include "gtools/split_mode.h"

namespace gtools {

const SplitMode& SplitMode::fanuc()
{
    static const SplitMode m(fanucCode, {});
    return m;
}

const SplitMode& SplitMode::mitsubishi()
{
    static const SplitMode m(mitsubishiCode, {});
    return m;
}

const SplitMode& SplitMode::swissnano()
{
    static const SplitMode m(swissnanoCode, {});
    return m;
}

const SplitMode& SplitMode::sigma()
{
    static const SplitMode m(sigmaCode, {});
    return m;
}

const SplitMode& SplitMode::none()
{
    static const SplitMode m(noneCode, {});
    return m;
}

SplitMode SplitMode::valueOf(const QString& code, const QString& value)
{
    if (code == fanucCode)
        return fanuc();
    if (code == mitsubishiCode)
        return mitsubishi();
    if (code == swissnanoCode)
        return swissnano();
    if (code == sigmaCode)
        return sigma();
    if (code == valueCode)
        return SplitMode::value(value);
    if (code == regexCode)
        return regex(value);
    // A code that matches none of these gives none() instead of an error.
    return none();
}

}  // namespace gtools
