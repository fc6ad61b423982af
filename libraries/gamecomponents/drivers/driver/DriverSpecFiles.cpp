/*
 * Reads two configuration tags into a plain record, sending the texture name through the file-path
 * check and giving the mesh a null fallback.
 */
#include "driver/DriverSpecFiles.h"

#include "containers/TagContainer.h"
#include "spec/HolvarBaseSpec.h"

DriverSpecFiles DriverSpecFiles::Read(const TagContainer& config)
{
    DriverSpecFiles files;
    const Zel::PString face = config.GetString(Zel::PString("face-texture"));
    files.faceTexture = HolvarBaseSpec::MakeFilePath(face.Text());
    files.figureMesh = config.GetAsKUID(Zel::PString("mesh"), KUID::Null());
    return files;
}
