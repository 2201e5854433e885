// What the serial dialogs' error bar says for each kind of failure, and
// what the log keeps: why the transfer failed, in the failure's own text
// form ("Exception: " and the message, a status error's message, the SDK's
// error text), and the table's words only for a failure without text.
#include "veltra_edit/features/directcomm/dialogs/view_model.h"
#include "veltra_edit/i18n/strings.g.h"

#include "dncsdk/shared/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace veltra_edit;
using namespace veltra_edit::directcomm;

namespace {

// Gives a status error as a stored exception without throwing it. The cases use it bare and also
// wrapped in a GrpcException, since both forms have to lead to the same kind of text.
std::exception_ptr status(grpc::StatusCode code, const char *message) {
    return std::make_exception_ptr(dncsdk::StatusError(grpc::Status(code, message)));
}

}  // namespace

// The failure's own text is shown where it has one, with two exceptions: UNAVAILABLE and
// DEADLINE_EXCEEDED give the sentence about the silent server although their statuses carry a
// message. An INTERNAL status shows its message, "COM1: access denied", and falls back to the
// general transfer sentence only when that message is empty.
TEST(SerialErrorText, TheUserReadsTheTablesWordsAndTheLogTheDetail) {
    struct Case {
        const char *what;
        std::exception_ptr error;
        FailureStage stage;
        // Compared as a whole, while the log text only has to contain its part and may say more.
        QString shown;
        std::string detail;  // a part of the log text
    };
    // The expected sentences are the English ones, so the table holds only while the program's
    // language is English.
    const std::vector<Case> cases{
        {"refused or timed-out start", std::make_exception_ptr(DirectCommException("Unable to start DirectComm server")),
         FailureStage::start, "Exception: Unable to start DirectComm server", "Exception: Unable to start DirectComm server"},
        {"library not loadable",
         std::make_exception_ptr(std::runtime_error("libpalvo.so: cannot open shared object file")),
         FailureStage::start, "libpalvo.so: cannot open shared object file", "cannot open shared object file"},
        {"reception without data", std::make_exception_ptr(NoDataReceived()), FailureStage::transfer,
         "Exception: No data received", "Exception: No data received"},
        {"server gone", status(grpc::StatusCode::UNAVAILABLE, "failed to connect to all addresses"),
         FailureStage::transfer, "The serial communication server does not answer.", "failed to connect to all addresses"},
        {"server silent, through the SDK's wrapper",
         std::make_exception_ptr(dncsdk::GrpcException(status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"))),
         FailureStage::transfer, "The serial communication server does not answer.", "Deadline"},
        {"the SDK's error of a refusal",
         std::make_exception_ptr(dncsdk::GrpcException(status(grpc::StatusCode::NOT_FOUND, "no port COM9"))),
         FailureStage::transfer, "NOT_FOUND: no port COM9", "no port COM9"},
        {"the line's own failure", status(grpc::StatusCode::INTERNAL, "COM1: access denied"), FailureStage::transfer,
         "COM1: access denied", "COM1: access denied"},
        {"a status without a message", status(grpc::StatusCode::INTERNAL, ""), FailureStage::transfer,
         "The transfer over the serial line failed. The details are in the log.", "INTERNAL"},
        {"anything else in a transfer", std::make_exception_ptr(std::logic_error("vector::_M_range_check")),
         FailureStage::transfer, "vector::_M_range_check", "vector::_M_range_check"},
        {"the guard behind a disabled Start", std::make_exception_ptr(DirectCommException("No machine selected")),
         FailureStage::transfer, "Exception: No machine selected", "No machine selected"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errorDisplayText(c.error, c.stage), c.shown) << c.what;
        // The full log text is printed on failure, because a comparison with npos alone would not
        // tell what was logged instead.
        EXPECT_NE(errorLogText(c.error).find(c.detail), std::string::npos) << c.what << ": " << errorLogText(c.error);
    }
}

// Both failures here are ones that take their words from the table. A failure shown in its own
// text, such as "COM1: access denied", would prove nothing about the language.
TEST(SerialErrorText, InTheLanguageOfTheProgram) {
    auto &locale = i18n::LocaleSettings::instance();
    // The language is shared by the whole process, so it is remembered here and put back at the
    // end for the tests that run later.
    const i18n::AppLocale before = locale.currentLocale();
    locale.setLocaleSync(i18n::AppLocale::de);
    EXPECT_EQ(errorDisplayText(status(grpc::StatusCode::INTERNAL, ""), FailureStage::transfer),
              QStringLiteral("Die Übertragung über die serielle Leitung ist fehlgeschlagen. Die Einzelheiten stehen im Protokoll."));
    locale.setLocaleSync(i18n::AppLocale::it);
    // The message "x" must not appear: for a server that does not answer, the translated sentence
    // replaces the status text.
    EXPECT_EQ(errorDisplayText(status(grpc::StatusCode::UNAVAILABLE, "x"), FailureStage::transfer),
              QStringLiteral("Il server di comunicazione seriale non risponde."));
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one of them
    // fails. An ASSERT would return early and leave the later tests in Italian or German.
    locale.setLocaleSync(before);
}
