"""scikit-image's iradon (ramp filter, linear interpolation) as a black box:
reads an n-by-na float64 sinogram (column-major, bins first) and its angles,
reconstructs it `repeats` times, writes the image (row-major) and prints the
minimum and median seconds of one call."""
import sys
import time
import numpy as np
from skimage.transform import iradon

sino_file, theta_file, out_file, repeats = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
theta = np.fromfile(theta_file, dtype=np.float64)
sino = np.fromfile(sino_file, dtype=np.float64).reshape((len(theta), -1)).T
times = []
for _ in range(repeats):
    t0 = time.perf_counter()
    img = iradon(sino, theta=theta, filter_name='ramp', interpolation='linear', circle=True)
    times.append(time.perf_counter() - t0)
img.astype(np.float64).tofile(out_file)
print('%d %.6f %.6f' % (img.shape[0], min(times), float(np.median(times))))
