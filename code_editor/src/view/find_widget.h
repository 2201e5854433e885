#pragma once

#include "code_editor/find/search_mode.h"
#include "code_editor/theme/editor_theme.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace code_editor {

class FocusNode;

// The five fields of a search as the bar edits them.
struct FindQuery {
    QString text;
    QString replacement;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
    friend bool operator==(const FindQuery&, const FindQuery&) = default;
};

// The find and replace bar of the active pane. It only collects input and
// shows the pane's search state; searching, stepping and replacing are the
// pane's, reached through the callbacks of Inputs.
//
// The bar's own state (field texts, check boxes) lives as long as the bar,
// across opening and closing and changes of the active pane; each
// setInputs() brings the fields in line with the pane's current search.
// Keys the fields do not consume (Escape, Ctrl+F, Ctrl+R, F3) go on to the
// enclosing editor view. UI thread only.
class FindWidget : public QWidget {
    Q_OBJECT
public:
    struct State {
        // The pane's current search, nothing when it has none.
        std::optional<FindQuery> current;
        int resultCount = 0;
        int activeIndex = -1;
        bool loopReached = false;
        bool denySearchLoop = false;
    };
    struct Inputs {
        SearchMode mode = SearchMode::none;
        State state;
        FocusNode* findFocusNode = nullptr;
        FocusNode* replaceFocusNode = nullptr;
        std::function<void(const FindQuery&)> find;
        // (requestFocus, animate, center)
        std::function<void(bool, bool, bool)> next;
        std::function<void(bool, bool, bool)> previous;
        std::function<void(const QString&)> replace;
        std::function<void(const QString&)> replaceAll;
        std::function<void()> close;
        std::function<QStringList()> history;
        std::function<void(const QString&)> deleteHistoryEntry;
        Brightness brightness = Brightness::light;
        // The application's accent colour, for the badge.
        QColor accent = QColor::fromRgba(0xFF2F79A7);
    };

    explicit FindWidget(QWidget* parent = nullptr);
    ~FindWidget() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // "n/count": n is the active index + 1 with matches, else 0.
    static QString counterText(int resultCount, int activeIndex);
    // The badge text, nothing when there is none.
    static std::optional<QString> badgeText(const State& state);

    QLineEdit* findField() const { return findField_; }
    QLineEdit* replaceField() const { return replaceField_; }
    QCheckBox* caseBox() const { return caseBox_; }
    QCheckBox* wordBox() const { return wordBox_; }
    QCheckBox* regexBox() const { return regexBox_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* historyButton() const { return historyButton_; }
    QPushButton* replaceButton() const { return replaceButton_; }
    QPushButton* replaceAllButton() const { return replaceAllButton_; }
    QLabel* counter() const { return counter_; }
    // The badge's text; the badge itself is its parent box.
    QLabel* badge() const { return badge_; }
    bool badgeShown() const { return !badgeBox_->isHidden(); }
    QWidget* historyFlyout() const { return historyFlyout_; }
    // Opens the history drop-down (as its button does).
    void showHistory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFields();
    void syncFromState(bool first);
    void updateLook();
    FindQuery fieldsQuery() const;
    void closeHistory();
    void bindFocusNodes();

    Inputs inputs_;
    FocusNode* boundFind_ = nullptr;
    FocusNode* boundReplace_ = nullptr;
    std::uint64_t findFocusListener_ = 0;
    std::uint64_t replaceFocusListener_ = 0;
    bool started_ = false;
    bool syncing_ = false;
    bool darkIcons_ = false;  // the theme the buttons' glyphs were drawn for
    QScrollArea* strip_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QToolButton* historyButton_ = nullptr;
    QCheckBox* caseBox_ = nullptr;
    QCheckBox* wordBox_ = nullptr;
    QCheckBox* regexBox_ = nullptr;
    QLabel* counter_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* badgeBox_ = nullptr;
    QLabel* badgeIcon_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* replaceRow_ = nullptr;
    QLineEdit* replaceField_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QWidget* historyFlyout_ = nullptr;
};

} // namespace code_editor
