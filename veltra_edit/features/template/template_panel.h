#pragma once

// The "Template library" pane: the stored program and component templates
// in two collapsible sections; a row opens its template, its delete button
// deletes it. Drawn from the manager's lists when built and on refresh().

#include "templating/template_manager.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace veltra_edit::templates {

// The feature is built on the template language; their names read unqualified here.
using namespace templating;

class TemplatePanel : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const Template &)>;
    TemplatePanel(TemplateManager *manager, Action edit, Action remove, QWidget *parent = nullptr);

    void refresh();

private:
    QWidget *_section(const QString &title, const std::vector<Template> &list, bool &open);

    TemplateManager *_manager;
    Action _edit, _remove;
    QVBoxLayout *_col;
    bool _programsOpen = true;
    bool _componentsOpen = true;
};

}  // namespace veltra_edit::templates
