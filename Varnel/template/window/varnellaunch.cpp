// The template window as the client's start-up opens it in the template
// mode: built, its header filled from the launch values, shown.
#include "varnel.h"

#include "clientstartup.h"
#include "shellglobals.h"

Varnel* Varnel::openFromLaunch(const StartupResult& start)
{
    auto* window = new Varnel();
    templateWnd = window;
    // The server's version text whenever the version check was answered,
    // also when the teacher put the update off or skipped it.
    window->setExamInfo(start.url.field(templateField::ExamName), start.url.field(templateField::ExamId),
                        start.url.field(templateField::SubjectName), start.url.field(templateField::SubjectId),
                        start.url.field(templateField::TemplateName), start.url.field(templateField::UserName),
                        start.templateVersionText);
    window->launchVersion = start.templateVersionText;
    window->show();
    return window;
}
