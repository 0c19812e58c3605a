// A screen's one error line, read out when it changes.
export function ErrorLine({ text }: { text: string }) {
  return (
    <p className="err" role="alert">
      {text}
    </p>
  );
}
