#pragma once

namespace Zel {

// Eigen decomposition of a symmetric 3 x 3 matrix, in place, on a record of
// fifteen floats: [0..8] the matrix (row-major), replaced by the eigenvectors
// (eigenvector k is column k); [9..11] the eigenvalues in ascending order;
// [12..14] work values. Used to find the principal axes of a point cloud.
// One Householder step, QL iteration with implicit shifts (at most 32 for
// each eigenvalue; when one does not converge the iteration stops and the
// record keeps the values reached), then a sort.
void EigenSymmetric3(float* record);

} // namespace Zel
