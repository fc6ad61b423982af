/*
 * Saves the driving view to a stream and puts it back: camera mode, focus train, external camera
 * rates, script flags, underwater state and selected driver, then the camera's own view, the
 * editor-mode mask and the navigation points. WriteView writes the current version only, while
 * ReadView also takes older blocks and passes over the fields they lack. The two must handle the
 * fields in the same order, as nothing in the block marks where one starts.
 */
#include "driver/HolvarDriverInterface.h"

#include "hud/HolvarDriverInterfaceHUD.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cstdio>

// The view-state block of a saved game, all little-endian:
//
// | offset | size | field                                         | read when      |
// |--------|------|-----------------------------------------------|----------------|
// | 0      | 4    | version (4)                                   |                |
// | 4      | 4    | camera mode (car is written as roaming)       |                |
// | 8      | 4    | focus train id (all bits set: none)           |                |
// | 12     | 12   | external pitch, yaw and zoom rates (f32)      | version > 1    |
// | 24     | 4    | script camera flags                           |                |
// | 28     | 1    | underwater (non-zero: true)                   |                |
// | 29     | 4    | underwater fade (f32)                         |                |
// | 33     | 4    | driver shown in the driver bar (-1: none)     |                |
// | 37     | ...  | mode 6: the roaming camera's state record     | version != 0   |
// |        | 12   | other modes: external yaw, pitch, distance    | version > 1    |
// |        | 4    | editor-mode mask                              | version > 3    |
// |        | ...  | the world's navigation-point state record     | version > 2    |
//
// A short read gives 0 for its field, so a truncated block still loads.
namespace driverview {
// ReadView's version tests go by this number, so a new field needs a higher one and a test of its
// own.
constexpr uint32_t kVersion = 4;

uint32_t ReadU32(CXStream& stream)
{
    uint32_t value = 0;
    // A partial read may already have filled some of the bytes, so the value is cleared again
    // instead of being kept half read.
    if (stream.ReadBytes(&value, sizeof value) != sizeof value)
        value = 0;
    return value;
}

float ReadF32(CXStream& stream)
{
    float value = 0.0f;
    if (stream.ReadBytes(&value, sizeof value) != sizeof value)
        value = 0.0f;
    return value;
}

uint8_t ReadU8(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value;
}

void WriteU32(CXStream& stream, uint32_t value)
{
    stream.Write(&value, sizeof value);
}

void WriteF32(CXStream& stream, float value)
{
    stream.Write(&value, sizeof value);
}
} // namespace driverview

bool HolvarDriverInterface::WriteView(CXStream& stream)
{
    using namespace driverview;
    WriteU32(stream, kVersion);
    WriteU32(stream, uint32_t(m_cameraMode == kModeCar ? kModeRoaming : m_cameraMode));
    WriteU32(stream, m_focusTrainId);
    WriteF32(stream, m_externalPitchRate);
    WriteF32(stream, m_externalYawRate);
    WriteF32(stream, m_externalZoomRate);
    WriteU32(stream, m_scriptCameraFlags);
    const uint8_t underwater = m_underwater ? 1 : 0;
    stream.Write(&underwater, 1);
    WriteF32(stream, m_underwaterFade);
    WriteU32(stream, uint32_t(m_hud ? m_hud->GetSelectedDriverId() : -1));
    // Car mode belongs here too because it was written as roaming above, and ReadView picks the
    // layout by the written mode.
    if (m_cameraMode == kModeRoaming || m_cameraMode == kModeCar)
        m_cameras.RoamingWriteState(stream);
    else {
        WriteF32(stream, m_cameras.GetExternalYaw());
        WriteF32(stream, m_cameras.GetExternalPitch());
        WriteF32(stream, m_cameras.GetExternalDistance());
    }
    WriteU32(stream, GetEditorModeMask());
    // The single writes above report nothing, so the result is settled here from the navigation
    // points and the stream's failure state.
    const bool written = m_world.WriteNavPointState(stream);
    return written && !stream.HasFailed();
}

DrivingTrain* HolvarDriverInterface::ReadView(CXStream& stream)
{
    using namespace driverview;
    // An empty stream changes nothing. Null is also the result at the end when the focus train is
    // not found, but by then the rest of the view has been applied.
    if (stream.GetBytesLeft() == 0)
        return nullptr;
    const uint32_t version = ReadU32(stream);
    const int32_t mode = int32_t(ReadU32(stream));
    const uint32_t trainId = ReadU32(stream);
    if (version > 1) {
        m_externalPitchRate = ReadF32(stream);
        m_externalYawRate = ReadF32(stream);
        m_externalZoomRate = ReadF32(stream);
    }
    m_scriptCameraFlags = ReadU32(stream);
    char line[64];
    std::snprintf(line, sizeof line, "ReadView> scriptCameraFlags=0x%08x", unsigned(m_scriptCameraFlags));
    VoskLog::LogToCurrent(1, line);
    m_underwater = ReadU8(stream) != 0;
    m_underwaterFade = ReadF32(stream);
    const int32_t driver = int32_t(ReadU32(stream));

    // The target is set directly: no notices and no mode change.
    m_focusTrainId = trainId;
    m_targetTrain = m_world.FindTrain(trainId);
    m_targetVehicle = nullptr;
    m_targetObject = nullptr;
    // An id without a train in this world is not kept, so the id and the target pointer agree.
    if (!m_targetTrain)
        m_focusTrainId = kNoTrain;
    m_cameras.SetExternalTarget(m_targetTrain);
    // An interior vehicle of another train would leave the interior view outside the new target.
    if (m_interiorVehicle && m_interiorVehicle->GetTrain() != m_targetTrain)
        m_interiorVehicle = nullptr;
    // With -1 the HUD keeps the selection it has.
    if (m_hud && driver != -1)
        m_hud->SelectDriverById(driver);

    // The stored view is applied after UpdateCamera, so what that call sets up does not replace
    // it.
    m_cameraMode = mode;
    UpdateCamera();
    if (mode == kModeRoaming) {
        if (version != 0) {
            m_cameras.RoamingReadState(stream);
            if (m_hud) {
                WorldCoordinate focus;
                float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
                m_cameras.RoamingGetView(focus, pitch, yaw, distance);
                m_hud->SetMapZoomFromDistance(distance);
            }
        }
    } else if (version > 1) {
        // The three values are read even if UpdateCamera has changed the mode and they go unused;
        // otherwise the editor-mode mask would be read from the wrong offset.
        const float yaw = ReadF32(stream);
        const float pitch = ReadF32(stream);
        const float distance = ReadF32(stream);
        if (m_cameraMode == mode)
            m_cameras.SetExternalView(yaw, pitch, distance);
        // The distance comes from the camera and not from the block, so the map also fits when the
        // stored view was not applied.
        if (m_hud)
            m_hud->SetMapZoomFromDistance(m_cameras.GetExternalDistance());
    }
    if (version > 3) {
        SetEditorModeMask(ReadU32(stream));
        if (lyrWorldEditor* gui = GetGUILayer()) {
            gui->RefreshModeButtons();
            gui->RefreshLayout();
        }
    }
    if (version > 2)
        m_world.ReadNavPointState(stream);
    UpdateInputContext();
    if (m_targetTrain)
        return m_targetTrain;
    // Without a target train there is nothing for the other cameras to follow, so the view ends in
    // roaming mode whatever the block said.
    SwitchCameraMode(kModeRoaming);
    return nullptr;
}
