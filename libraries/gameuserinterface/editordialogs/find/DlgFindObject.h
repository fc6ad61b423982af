#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the find-object dialog lists: the world's object list and its train
// list, each item known by its world id, which stays its own while the lists
// change (indices do not: a deleted or added object shifts every later one).
class FindObjectWorld
{
public:
    struct Object
    {
        uint32_t id = 0;
        uint64_t flags = 0;      // the world item's kind flags
        std::string displayName; // its own name, else the one its asset gives
    };
    struct Train
    {
        uint32_t id = 0;
        std::string displayName;
    };
    virtual ~FindObjectWorld() = default;
    virtual size_t GetObjectCount() const = 0;
    // False for an empty slot.
    virtual bool GetObjectAt(size_t index, Object& object) const = 0;
    virtual size_t GetTrainCount() const = 0;
    virtual bool GetTrainAt(size_t index, Train& train) const = 0;
    virtual bool HasObject(uint32_t id) const = 0;
    virtual bool HasTrain(uint32_t id) const = 0;
};

// The camera of the module that opened the dialog (the route editor's camera
// control, or the driving module's roaming camera).
class FindObjectCamera
{
public:
    struct View
    {
        WorldCoordinate position;
        float pitch = 0.0f, heading = 0.0f, zoom = 0.0f;
    };
    virtual ~FindObjectCamera() = default;
    // Called once as the dialog opens (the driving module goes roaming here).
    virtual View SaveView() = 0;
    virtual void RestoreView(const View& view) = 0;
};

// The find-object dialog: one named map object or one train of the world,
// picked from a list filtered by kind ("TYPE") and handed to the owner's
// callback, which moves the view to it. A click on a row views it and keeps
// the dialog open; accept ("VW_L") views the selection and closes; cancel
// ("VW_R") puts the camera back where it was when the dialog opened.
//
// Rows name their items by world id, so a row clicked after the world changed
// gives its own item or, when that is gone, nothing.
class DlgFindObject
{
public:
    enum class Kind
    {
        None,
        Object,
        Train,
    };
    struct Choice
    {
        Kind kind = Kind::None;
        uint32_t id = 0;
    };
    using Callback = std::function<void(const Choice&)>;

    // Filter rows of "TYPE", in order.
    enum Filter : int32_t
    {
        kAll = 0,
        kScenery = 1,
        kIndustry = 2,
        kTrackside = 3,
        kVehicles = 4,
        kConsists = 5,
    };
    static constexpr uint64_t kMapObjectBit = 0x80000000ull, kTracksideBit = 0x1ull, kIndustryBit = 0x80000ull,
                              kVehicleBit = 0x40000ull;
    // Overlay button kinds.
    static constexpr int32_t kAccept = 5, kAcceptGreyed = 6, kCancel = 7;

    struct Row
    {
        std::string text;
        int32_t value = 0; // 0: nothing
    };

    // Localise turns "$" keys into captions (the string table).
    DlgFindObject(const FindObjectWorld& world, FindObjectCamera* camera, Callback callback,
                  std::function<std::string(const std::string&)> localise);

    const std::string& GetTitle() const { return m_title; }
    void PopulateElement(const std::string& id);
    void RenderFrame();
    void OnChildEvent(const std::string& id, int32_t code);

    const std::vector<Row>& GetTypeRows() const { return m_typeRows; }
    const std::vector<Row>& GetListRows() const { return m_listRows; }
    void SelectType(int32_t row);
    // Selects a row of "LIST" (-1: none).
    void SelectRow(int32_t row) { m_listSelection = row; }
    int32_t GetSelectedRow() const { return m_listSelection; }
    // The row showing a text, -1 without one.
    int32_t FindRow(const std::string& text) const;
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    int32_t GetRightOverlay() const { return m_rightOverlay; }
    bool IsClosed() const { return m_closed; }
    const FindObjectCamera::View& GetSavedView() const { return m_savedView; }

private:
    struct Ref
    {
        Kind kind;
        uint32_t id;
    };
    static bool Matches(int32_t filter, uint64_t flags);
    void FillType();
    void FillList();
    void ViewSelection(bool close);

    const FindObjectWorld& m_world;
    FindObjectCamera* m_camera;
    Callback m_callback;
    std::function<std::string(const std::string&)> m_localise;
    std::string m_title;
    FindObjectCamera::View m_savedView;
    std::vector<Row> m_typeRows;
    int32_t m_typeSelection = -1;
    std::vector<Row> m_listRows;
    int32_t m_listSelection = -1;
    // Row value v names m_refs[v - 1].
    std::vector<Ref> m_refs;
    int32_t m_leftOverlay = kAccept;
    int32_t m_rightOverlay = kCancel;
    bool m_closed = false;
};
