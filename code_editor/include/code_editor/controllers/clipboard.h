#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace code_editor {

// The system clipboard as plain text. Writes are not waited for; a read
// answers later (possibly with nothing) through the callback, on the UI
// thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual void requestText(std::function<void(std::optional<QString>)> answer) = 0;
};

// Holds the text in memory; answers at once unless deferred, in which case
// deliver() answers the pending requests (a slow platform clipboard).
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { text_ = text; }
    void requestText(std::function<void(std::optional<QString>)> answer) override
    {
        if (deferred)
            pending_.push_back(std::move(answer));
        else
            answer(text_);
    }
    void deliver()
    {
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& a : pending)
            a(text_);
    }
    void clear() { text_.reset(); }
    const std::optional<QString>& text() const { return text_; }
    bool deferred = false;

private:
    std::optional<QString> text_;
    std::vector<std::function<void(std::optional<QString>)>> pending_;
};

} // namespace code_editor
