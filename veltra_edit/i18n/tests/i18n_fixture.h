#pragma once

#include "code_editor/i18n/runtime/language.h"

#include <gtest/gtest.h>

// Every test starts as the process does: no language set yet, the platform's
// locale read from QLocale::system().
class I18nTest : public ::testing::Test {
protected:
    void SetUp() override { code_editor::i18n::ProcessLanguage::resetForTests(); }
    void TearDown() override
    {
        code_editor::i18n::ProcessLanguage::resetForTests();
        code_editor::i18n::ProcessLanguage::setDeviceLocaleSource({});
    }
};

#include <QString>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
