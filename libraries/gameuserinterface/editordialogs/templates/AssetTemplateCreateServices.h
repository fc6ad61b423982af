#pragma once

#include "templates/DlgTemplateCreate.h"

// What the template dialog shows outside the asset database: warnings,
// results, the save-asset dialog, texts and the window.
class TemplateCreateHost
{
public:
    virtual ~TemplateCreateHost() = default;
    virtual void ShowWarning(const std::string& text, const std::string& suppressId,
                             TemplateCreateServices::Answer answer) = 0;
    virtual void ShowResults(const std::string& title, const std::vector<BehaviorResult>& log) = 0;
    virtual void OpenSaveAsset(const std::string& name, const std::string& description,
                               TemplateCreateServices::SaveStep save) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The template dialog's services over the asset database: a template asset
// cloned (a new asset, or a new version of the user's own), opened for
// editing and committed; a clone deleted with its record; the property types
// read from the installation's "bin/NIMData/lists/template-property-types.txt"
// below the data folder given. The rest goes to the host.
class AssetTemplateCreateServices : public TemplateCreateServices
{
public:
    AssetTemplateCreateServices(std::string dataFolder, TemplateCreateHost& host)
        : m_dataFolder(std::move(dataFolder)), m_host(host)
    {
    }

    KUID CloneTemplateAsset(const KUID& asset, bool newVersion) override;
    void DeleteAsset(const KUID& asset) override;
    std::vector<std::string> GetPropertyTypes() const override;
    void ShowWarning(const std::string& text, const std::string& suppressId, Answer answer) override
    {
        m_host.ShowWarning(text, suppressId, std::move(answer));
    }
    void ShowResults(const std::string& title, const std::vector<BehaviorResult>& log) override
    {
        m_host.ShowResults(title, log);
    }
    void OpenSaveAsset(const std::string& name, const std::string& description, SaveStep save) override
    {
        m_host.OpenSaveAsset(name, description, std::move(save));
    }
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void CloseWindow() override { m_host.CloseWindow(); }

private:
    std::string m_dataFolder;
    TemplateCreateHost& m_host;
};
