// The value of the last render, for handlers and timers that outlive the render they were made
// in (a menu listener, a hold timer, a sheet's Escape key).
import { useLayoutEffect, useRef } from 'react';

export function useCurrent<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
