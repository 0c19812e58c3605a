// The host (with port) of a server address, as the settings menu shows it.
export function serverDetail(server: string | null | undefined): string {
  if (!server) return '-';
  try {
    return new URL(server).host.slice(0, 24);
  } catch {
    return '';
  }
}
