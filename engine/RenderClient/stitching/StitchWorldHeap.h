#pragma once

class PackedHeap;

// The one heap that stitched-mesh requests, piece records and the world's
// bookkeeping come from, named "StitchedMeshWorld"; made on first use and
// kept for the process.
PackedHeap& StitchWorldHeap();
