declare module 'virtual:licenses' {
  import type { LicenseData } from '../../build-tools/licenses';
  const data: LicenseData;
  export default data;
}
