//
// MeshObject.gs: a map object drawn from the meshes of its asset.
//
// Meshes are named by their names in the asset's mesh table, effects by
// their effect names (every effect of the name). A name not in the table
// changes nothing; a null or empty one is the script's error (HasMesh reads
// both as a name that is not there). Where the object's meshes are not made
// (a world that shows none) every name is missing.
//

include "MapObject.gs"
include "asset.gs"

game class MeshObject isclass MapObject
{
  public native bool HasMesh(string mesh);
  // Shown or hidden, faded over the seconds (at once for 0).
  public native void SetMeshVisible(string mesh, bool visible, float seconds);
  // Shows the mesh and hides the others that are not night meshes.
  public native void SetMesh(string mesh, float seconds);
  // The mesh's place and turn relative to where it hangs; angles in radians.
  public native void SetMeshTranslation(string mesh, float x, float y, float z);
  public native void SetMeshOrientation(string mesh, float x, float y, float z);

  // Animation: running moves to the last frame, else back to the first.
  public native void SetMeshAnimationState(string mesh, bool running);
  public native void SetMeshAnimationFrame(string mesh, float frame);
  public native void SetMeshAnimationFrame(string mesh, float frame, float seconds);
  public native float GetMeshAnimationFrame(string mesh);
  // The frame count the mesh table gives (0 for a name not in it).
  public native float GetMeshAnimationFrameCount(string mesh);
  public native void StartMeshAnimationLoop(string mesh);
  public native void StopMeshAnimation(string mesh);
  public native void SetMeshAnimationSpeed(string mesh, float speed);

  // The object attached by the attachment effects of the name (null: none);
  // a null asset removes it.
  public native MeshObject SetFXAttachment(string effect, Asset asset);
  public native MeshObject GetFXAttachment(string effect);
  public native void SetFXAnimationState(string effect, bool running);
  public native void SetFXNameText(string effect, string text);
  // Texture number index of a texture-group asset, for the first
  // texture-replacement effect of the name.
  public native void SetFXTextureReplacement(string effect, Asset textureGroup, int index);
  // A texture of the object's own asset, by its name.
  public native void SetFXTextureReplacementTexture(string effect, string texture);
  public native void SetFXCoronaTexture(string effect, Asset texture);

  // Self-illumination and texture swaps are not drawn: these change nothing.
  public native void SetTextureSelfIllumination(string texture, float r, float g, float b);
  public native bool GetTextureSelfIlluminationState(string texture);
  public native void SwapTextureOnMesh(string mesh, string from, string to);

  // The object's asset (null without a spec).
  public native Asset NativeGetAsset(void);
};
