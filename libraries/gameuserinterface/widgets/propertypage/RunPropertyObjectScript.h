#pragma once

#include "PropertyLiveHTML.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A property page's script whose calls all run where the script lives (the
// runner runs the body there and waits, or does not run it when that place
// has gone: the call answers false). A change the script takes (a value set,
// a link followed) is told to `changed` (may be empty). The script goes
// where it lives; when that place has gone it is let go of unrun, since
// what it names went with it.
class RunPropertyObjectScript final : public PropertyObjectScript
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;
    RunPropertyObjectScript(std::unique_ptr<PropertyObjectScript> inner, Runner run, std::function<void()> changed)
        : m_inner(std::move(inner)), m_run(std::move(run)), m_changed(std::move(changed))
    {
    }
    ~RunPropertyObjectScript() override
    {
        bool ran = false;
        m_run([&] {
            m_inner.reset();
            ran = true;
        });
        // Where the script lived is gone, and what it named with it:
        // its letting go must not run here.
        if (!ran)
            (void)m_inner.release();
    }
    bool GetPropertyType(const std::string& key, std::string& out) override
    {
        return Ask([&] { return m_inner->GetPropertyType(key, out); });
    }
    bool GetPropertyName(const std::string& key, std::string& out) override
    {
        return Ask([&] { return m_inner->GetPropertyName(key, out); });
    }
    bool GetPropertyDescription(const std::string& key, std::string& out) override
    {
        return Ask([&] { return m_inner->GetPropertyDescription(key, out); });
    }
    bool GetPropertyValue(const std::string& key, std::string& out) override
    {
        return Ask([&] { return m_inner->GetPropertyValue(key, out); });
    }
    bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) override
    {
        return Ask([&] { return m_inner->GetPropertyElementList(key, out); });
    }
    bool SetPropertyValue(const std::string& key, float value) override
    {
        return Change([&] { return m_inner->SetPropertyValue(key, value); });
    }
    bool SetPropertyValue(const std::string& key, int32_t value) override
    {
        return Change([&] { return m_inner->SetPropertyValue(key, value); });
    }
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override
    {
        return Change([&] { return m_inner->SetPropertyValue(key, text, index); });
    }
    bool SetPropertyValue(const std::string& key, const std::string& text) override
    {
        return Change([&] { return m_inner->SetPropertyValue(key, text); });
    }
    bool LinkPropertyValue(const std::string& key) override
    {
        return Change([&] { return m_inner->LinkPropertyValue(key); });
    }
    bool PropertyBrowserRefresh() override
    {
        return Ask([&] { return m_inner->PropertyBrowserRefresh(); });
    }
    bool IsTemplateMember() const override
    {
        bool member = false;
        m_run([&] { member = m_inner->IsTemplateMember(); });
        return member;
    }
    bool HasTemplate() const override
    {
        bool has = false;
        m_run([&] { has = m_inner->HasTemplate(); });
        return has;
    }
    std::vector<std::string> ListTemplateProperties(const std::string& typeWord) override
    {
        std::vector<std::string> names;
        m_run([&] { names = m_inner->ListTemplateProperties(typeWord); });
        return names;
    }
    void BindTemplateProperty(const std::string& key, const std::string& templateProperty) override
    {
        m_run([&] {
            m_inner->BindTemplateProperty(key, templateProperty);
            if (m_changed)
                m_changed();
        });
    }

private:
    // A call that does not run answers false.
    template <class F>
    bool Ask(F call)
    {
        bool answer = false;
        m_run([&] { answer = call(); });
        return answer;
    }
    template <class F>
    bool Change(F call)
    {
        bool answer = false;
        m_run([&] {
            answer = call();
            if (answer && m_changed)
                m_changed();
        });
        return answer;
    }

    std::unique_ptr<PropertyObjectScript> m_inner;
    Runner m_run;
    std::function<void()> m_changed;
};
